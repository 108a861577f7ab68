/* The interface headers must compile as plain C too. */
#include "aesdk/AEApi.h"

size_t velmora_ae_c_layout(int what);

size_t velmora_ae_c_layout(int what)
{
    switch (what) {
    case 0: return sizeof(PF_ParamDef);
    case 1: return sizeof(PF_InData);
    case 2: return sizeof(PF_OutData);
    case 3: return offsetof(PF_OutData, return_msg);
    case 4: return sizeof(PF_LayerDef);
    default: return 0;
    }
}
