#include "ParamWriteLog.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <stdexcept>

namespace Selvo::OFX::Harness {

namespace {

// The one log in use, and the suite handed to the plug-in in place of the
// harness's: the plug-in keeps the suite's address for its whole life, so it
// lives as long as the process.
std::atomic<ParamWriteLog *> gLog{nullptr};
const void *(*gHostFetch)(OfxPropertySetHandle, const char *, int) = nullptr;
const OfxParameterSuiteV1 *gHarnessSuite = nullptr;
OfxParameterSuiteV1 gSuite{};

// The value arguments of a write, as the parameter's kind passes them.
struct Args {
    std::vector<double> numbers;
    const char *text = nullptr;
};

Args readArgs(ParamKind kind, va_list ap)
{
    Args a;
    if (kind == ParamKind::String) {
        a.text = va_arg(ap, const char *);
        return a;
    }
    for (int i = 0; i < componentsOf(kind); ++i)
        a.numbers.push_back(isIntValued(kind) ? double(va_arg(ap, int)) : va_arg(ap, double));
    return a;
}

// Hands the write on to the harness's setter, after its leading arguments
// (the handle, and the time of a keyed write).
template <typename Setter, typename... Lead>
OfxStatus forward(Setter set, ParamKind kind, const Args &a, Lead... lead)
{
    if (kind == ParamKind::String)
        return set(lead..., a.text);
    const std::vector<double> &n = a.numbers;
    if (isIntValued(kind)) {
        if (n.size() == 2)
            return set(lead..., int(n[0]), int(n[1]));
        return set(lead..., int(n[0]));
    }
    switch (n.size()) {
    case 2:
        return set(lead..., n[0], n[1]);
    case 3:
        return set(lead..., n[0], n[1], n[2]);
    case 4:
        return set(lead..., n[0], n[1], n[2], n[3]);
    default:
        return set(lead..., n[0]);
    }
}

// Reads the value arguments by the parameter's kind and logs the write
// before the harness takes it (it may call back into the plug-in, whose own
// writes then follow this one).
template <typename Setter, typename... Lead>
OfxStatus loggedWrite(OfxParamHandle h, va_list ap, Setter set, Lead... lead)
{
    ParamWriteLog *log = gLog.load();
    Param *p = log ? log->find(h) : nullptr;
    if (!p)
        return kOfxStatErrBadHandle;
    const Args a = readArgs(p->kind(), ap);
    log->add({p->name(), a.numbers, p->owner().editDepth});
    return forward(set, p->kind(), a, lead...);
}

OfxStatus setValue(OfxParamHandle h, ...)
{
    va_list ap;
    va_start(ap, h);
    const OfxStatus st = loggedWrite(h, ap, gHarnessSuite->paramSetValue, h);
    va_end(ap);
    return st;
}

OfxStatus setValueAtTime(OfxParamHandle h, OfxTime time, ...)
{
    va_list ap;
    va_start(ap, time);
    const OfxStatus st = loggedWrite(h, ap, gHarnessSuite->paramSetValueAtTime, h, time);
    va_end(ap);
    return st;
}

} // namespace

ParamWriteLog::ParamWriteLog(Host &host) : host_(host)
{
    ParamWriteLog *none = nullptr;
    if (!gLog.compare_exchange_strong(none, this))
        throw std::logic_error("one parameter write log at a time");
    if (host.record()->fetchSuite != &ParamWriteLog::fetchSuite) {
        gHostFetch = host.record()->fetchSuite;
        host.record()->fetchSuite = &ParamWriteLog::fetchSuite;
    }
}

// The host keeps fetching through the log's function, which gives the
// harness's own suites once no log is there.
ParamWriteLog::~ParamWriteLog()
{
    gLog = nullptr;
}

const void *ParamWriteLog::fetchSuite(OfxPropertySetHandle hostProps, const char *name, int version)
{
    const void *suite = gHostFetch(hostProps, name, version);
    if (!gLog.load() || !suite || !name || std::strcmp(name, kOfxParameterSuite) != 0 || version != 1)
        return suite;
    gHarnessSuite = static_cast<const OfxParameterSuiteV1 *>(suite);
    gSuite = *gHarnessSuite;
    gSuite.paramSetValue = &setValue;
    gSuite.paramSetValueAtTime = &setValueAtTime;
    return &gSuite;
}

Param *ParamWriteLog::find(OfxParamHandle h) const
{
    // The instance value parameters are what the harness lets a plug-in
    // write; it refuses every other handle as a bad one.
    if (!host_.plugin)
        return nullptr;
    for (const auto &inst : host_.plugin->instances())
        for (const auto &p : inst->params())
            if (p->handle() == h && hasValue(p->kind()))
                return p.get();
    return nullptr;
}

void ParamWriteLog::add(ParamWrite w)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back(std::move(w));
}

std::vector<ParamWrite> ParamWriteLog::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

std::vector<std::vector<double>> ParamWriteLog::valuesOf(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<double>> values;
    for (const ParamWrite &w : writes_)
        if (w.name == name)
            values.push_back(w.value);
    return values;
}

void ParamWriteLog::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
}

} // namespace Selvo::OFX::Harness
