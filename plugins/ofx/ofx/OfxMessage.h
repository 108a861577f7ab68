/*
 * The OpenFX message suite, version 1: a plug-in passes a message to the
 * user (or the host's log) through the host.
 */
#ifndef VELMORA_OFX_MESSAGE_H
#define VELMORA_OFX_MESSAGE_H

#include "OfxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMessageSuite "OfxMessageSuite"

/* Message kinds. */
#define kOfxMessageFatal "OfxMessageFatal"
#define kOfxMessageError "OfxMessageError"
#define kOfxMessageWarning "OfxMessageWarning"
#define kOfxMessageMessage "OfxMessageMessage"
#define kOfxMessageLog "OfxMessageLog"
#define kOfxMessageQuestion "OfxMessageQuestion"

typedef struct OfxMessageSuiteV1 {
    /* handle: an effect instance or descriptor, or null; format is printf
     * style. A question is answered with kOfxStatReplyYes or ...ReplyNo. */
    OfxStatus (*message)(void *handle, const char *messageType, const char *messageId, const char *format, ...);
} OfxMessageSuiteV1;

#if defined(__LP64__) || defined(_WIN64)
VELMORA_OFX_ASSERT(sizeof(OfxMessageSuiteV1) == 8, "message suite has one entry");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_MESSAGE_H */
