#include "VSlave.h"

int main(int argc, char** argv) { return Selvo::VRPC::server_main(argc, argv); }
