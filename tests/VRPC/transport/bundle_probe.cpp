// A loadable module that carries the link, as a plug-in does: the tests copy
// it into a fixture bundle, load it and ask it where it lives.

#include "VRPC/RpcUtils.h"
#include "VRPC/VThunkChild.h"

#include <string>

extern "C" __attribute__((visibility("default"))) void vrpc_probe(std::string* bundle, std::string* child,
                                                                   std::string* version)
{
    *bundle = Selvo::VThunk::SelfBundle();
    *child = Selvo::VThunk::childName();
    *version = Selvo::VThunk::GetVersionInfo();
}
