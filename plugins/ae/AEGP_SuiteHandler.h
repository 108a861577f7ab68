#pragma once
// A per-command cache of host suites. The effect builds one from the basic
// suite the host passes with every command; handlers ask it for the suites
// they need, each acquired on first use, and everything acquired is released
// again when the command ends.

#include "aesdk/AEApi.h"

namespace Selvo {

class AEGP_SuiteHandler {
public:
    // A null basic suite is a missing suite: throws the integer error 516.
    explicit AEGP_SuiteHandler(const SPBasicSuite *basic);
    ~AEGP_SuiteHandler();
    AEGP_SuiteHandler(const AEGP_SuiteHandler &) = delete;
    AEGP_SuiteHandler &operator=(const AEGP_SuiteHandler &) = delete;

    // Each accessor acquires its suite on first use and throws the integer
    // error 516 when the host cannot give it.
    const PF_ANSICallbacksSuite1 *ANSICallbacksSuite1();
    const PF_HandleSuite2 *HandleSuite2();
    const PF_ParamUtilsSuite3 *ParamUtilsSuite3();
    const AEGP_UtilitySuite3 *UtilitySuite3();

    // Releases one suite through the basic suite.
    void ReleaseSuite(const char *name, int32_t version);
    // Releases every suite held, by the name and version it was acquired with.
    void ReleaseAllSuites();

    [[noreturn]] static void MissingSuiteError();

private:
    struct Slot {
        const char *name;
        int32_t version;
        const void *suite;
    };
    enum SlotIndex { kAnsi, kHandle, kParamUtils, kUtility, kSlotCount };

    const void *acquire(SlotIndex index);

    const SPBasicSuite *basic_;
    Slot slots_[kSlotCount];
};

} // namespace Selvo
