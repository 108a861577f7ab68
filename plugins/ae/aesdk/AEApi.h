/* Everything of the After Effects interface that the effect and its host
 * harness use, in one include. */
#ifndef VELMORA_AE_API_H
#define VELMORA_AE_API_H

#include "AEEffect.h"
#include "AESuites.h"
#include "AETypes.h"
#include "SPBasic.h"

#endif /* VELMORA_AE_API_H */
