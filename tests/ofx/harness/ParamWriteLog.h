// Every value a plug-in writes into its instances' parameters, in order, as
// the host's parameter suite received it. The log stands in front of the
// harness's own suite (which still stores the value and tells the plug-in of
// the write as the host is set to), so a test also sees values that were
// written and overwritten again before it could look.
#pragma once

#include "OfxHarness.h"

#include <mutex>
#include <string>
#include <vector>

namespace Selvo::OFX::Harness {

struct ParamWrite {
    std::string name;
    std::vector<double> value; // per component; empty for a string parameter
    int editDepth = 0;         // the owner's open paramEditBegin brackets when the write came
};

class ParamWriteLog {
public:
    // Takes over the suite fetching of the host's record; make it before the
    // plug-in is given the host (it fetches its suites then) and keep it, and
    // the host, while the plug-in may write. One log at a time.
    explicit ParamWriteLog(Host &host);
    ~ParamWriteLog();
    ParamWriteLog(const ParamWriteLog &) = delete;
    ParamWriteLog &operator=(const ParamWriteLog &) = delete;

    std::vector<ParamWrite> writes() const;
    // The values written to one parameter, oldest first.
    std::vector<std::vector<double>> valuesOf(const std::string &name) const;
    void clear();

    // Used by the suite's entry points.
    Param *find(OfxParamHandle h) const;
    void add(ParamWrite w);

private:
    Host &host_;
    mutable std::mutex mutex_;
    std::vector<ParamWrite> writes_;

    static const void *fetchSuite(OfxPropertySetHandle host, const char *name, int version);
};

} // namespace Selvo::OFX::Harness
