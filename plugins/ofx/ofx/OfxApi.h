/* Everything of the OpenFX interface that the plug-in and its host harness
 * use, in one include. */
#ifndef VELMORA_OFX_API_H
#define VELMORA_OFX_API_H

#include "OfxCore.h"
#include "OfxImageEffect.h"
#include "OfxInteract.h"
#include "OfxMemory.h"
#include "OfxMessage.h"
#include "OfxMultiThread.h"
#include "OfxParam.h"
#include "OfxProperty.h"

#endif /* VELMORA_OFX_API_H */
