/*
 * Holds up to four host suites for one command. Each accessor goes through acquire, which asks the
 * basic suite once per slot and caches the pointer, and the destructor hands every cached suite
 * back by the name and version it was acquired with. Any failure to get a suite leaves as a thrown
 * integer error code, not a return value.
 */
#include "AEGP_SuiteHandler.h"

namespace Selvo {

AEGP_SuiteHandler::AEGP_SuiteHandler(const SPBasicSuite *basic)
    : basic_(basic),
      slots_{{kPFANSISuite, kPFANSISuiteVersion1, nullptr},
             {kPFHandleSuite, kPFHandleSuiteVersion2, nullptr},
             {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, nullptr},
             {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion3, nullptr}}
{
    // Both function pointers are checked once here, so acquire and ReleaseSuite call them without
    // a test of their own.
    if (!basic_ || !basic_->AcquireSuite || !basic_->ReleaseSuite)
        MissingSuiteError();
}

AEGP_SuiteHandler::~AEGP_SuiteHandler()
{
    ReleaseAllSuites();
}

void AEGP_SuiteHandler::MissingSuiteError()
{
    throw static_cast<int>(PF_Err_BAD_CALLBACK_PARAM);
}

const void *AEGP_SuiteHandler::acquire(SlotIndex index)
{
    Slot &slot = slots_[index];
    if (slot.suite)
        return slot.suite;
    const void *suite = nullptr;
    const SPErr err = basic_->AcquireSuite(slot.name, slot.version, &suite);
    // A success code with a null pointer also counts as failure, so a filled slot is never null.
    if (err != kSPNoError || !suite)
        MissingSuiteError();
    slot.suite = suite;
    return suite;
}

const PF_ANSICallbacksSuite1 *AEGP_SuiteHandler::ANSICallbacksSuite1()
{
    return static_cast<const PF_ANSICallbacksSuite1 *>(acquire(kAnsi));
}

const PF_HandleSuite2 *AEGP_SuiteHandler::HandleSuite2()
{
    return static_cast<const PF_HandleSuite2 *>(acquire(kHandle));
}

const PF_ParamUtilsSuite3 *AEGP_SuiteHandler::ParamUtilsSuite3()
{
    return static_cast<const PF_ParamUtilsSuite3 *>(acquire(kParamUtils));
}

const AEGP_UtilitySuite3 *AEGP_SuiteHandler::UtilitySuite3()
{
    return static_cast<const AEGP_UtilitySuite3 *>(acquire(kUtility));
}

void AEGP_SuiteHandler::ReleaseSuite(const char *name, int32_t version)
{
    basic_->ReleaseSuite(name, version);
}

void AEGP_SuiteHandler::ReleaseAllSuites()
{
    for (Slot &slot : slots_) {
        if (!slot.suite)
            continue;
        ReleaseSuite(slot.name, slot.version);
        // Clearing the slot makes a later release, such as the destructor's after an explicit
        // ReleaseAllSuites, skip this suite.
        slot.suite = nullptr;
    }
}

} // namespace Selvo
