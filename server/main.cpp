#include "VSlave.h"

#include "AddressLimit.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A write past a file-size limit fails with EFBIG and is handled where
    // it happens, instead of ending the filter application in the middle of
    // a frame.
    std::signal(SIGXFSZ, SIG_IGN);
    Selvo::Detail::fitAllocatorToAddressLimit();
    return Selvo::VRPC::server_main(argc, argv);
}
