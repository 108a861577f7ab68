/*
 * The OpenFX message suite, versions 1 and 2: a plug-in passes a message to
 * the user (or the host's log) through the host; version 2 adds a message
 * that stays on an effect instance until the plug-in clears it.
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

/* Version 2 begins as version 1 does, so a host may hand out one table for
 * both versions. */
typedef struct OfxMessageSuiteV2 {
    /* As version 1's. */
    OfxStatus (*message)(void *handle, const char *messageType, const char *messageId, const char *format, ...);
    /* Sets the message that stays on `handle` (an effect instance) until it
     * is cleared or replaced; messageType is kOfxMessageError,
     * kOfxMessageWarning or kOfxMessageMessage. */
    OfxStatus (*setPersistentMessage)(void *handle, const char *messageType, const char *messageId,
                                      const char *format, ...);
    /* Clears the message set on `handle`, if any. */
    OfxStatus (*clearPersistentMessage)(void *handle);
} OfxMessageSuiteV2;

#if defined(__LP64__) || defined(_WIN64)
VELMORA_OFX_ASSERT(sizeof(OfxMessageSuiteV1) == 8, "message suite has one entry");
VELMORA_OFX_ASSERT(sizeof(OfxMessageSuiteV2) == 24, "message suite version 2 has three entries");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_OFX_MESSAGE_H */
