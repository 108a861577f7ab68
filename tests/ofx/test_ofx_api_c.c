/* The interface headers must compile as plain C (hosts and plug-ins written
 * in C include them) and give C the same layout as C++. */
#include "ofx/OfxApi.h"

#include <stddef.h>

size_t velmora_ofx_c_layout(int what);

size_t velmora_ofx_c_layout(int what)
{
    switch (what) {
    case 0: return sizeof(OfxPlugin);
    case 1: return offsetof(OfxPlugin, mainEntry);
    case 2: return sizeof(OfxHost);
    case 3: return sizeof(OfxPropertySuiteV1);
    case 4: return sizeof(OfxImageEffectSuiteV1);
    case 5: return sizeof(OfxParameterSuiteV1);
    case 6: return offsetof(OfxParameterSuiteV1, paramEditEnd);
    case 7: return sizeof(OfxRectI);
    case 8: return sizeof(OfxMultiThreadSuiteV1);
    case 9: return offsetof(OfxMessageSuiteV2, clearPersistentMessage);
    default: return 0;
    }
}
