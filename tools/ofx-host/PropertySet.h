// A host-side property set of the OpenFX harness: named, typed,
// multi-dimensional values as the property suite exposes them to a plug-in.
//
// The harness behaves like a strict host: a plug-in may only touch
// properties the host defined for that kind of set, with the defined type,
// within the defined dimension (variable-dimension properties grow when a
// plug-in writes past their end). Every refused plug-in call is recorded so
// that tests can see what a real host would have rejected.
#pragma once

#include "ofx/OfxApi.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Selvo::OFX::Harness {

// One lock guards every object of the harness that a plug-in can reach
// through a suite; suite calls are short and never call back into a plug-in
// while holding it.
std::recursive_mutex &harnessMutex();

enum class PropType { Pointer, String, Double, Int };

const char *propTypeName(PropType t);

struct Property {
    PropType type = PropType::Int;
    bool variable = false; // dimension may change
    std::vector<void *> p;
    std::vector<std::string> s;
    std::vector<double> d;
    std::vector<int> i;

    int dimension() const;
    void resize(int n);
};

class PropertySet {
public:
    explicit PropertySet(std::string kind);
    ~PropertySet();
    PropertySet(const PropertySet &) = delete;
    PropertySet &operator=(const PropertySet &) = delete;

    // Copies every definition and value of other (the kind stays).
    void copyFrom(const PropertySet &other);

    const std::string &kind() const { return kind_; }
    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
    // The live set behind a handle, or null when the handle is not one.
    static PropertySet *fromHandle(OfxPropertySetHandle h);

    // ---- Host side: definitions ----
    void defineString(const std::string &name, std::vector<std::string> values, bool variable = false);
    void defineInt(const std::string &name, std::vector<int> values, bool variable = false);
    void defineDouble(const std::string &name, std::vector<double> values, bool variable = false);
    void definePointer(const std::string &name, std::vector<void *> values, bool variable = false);
    void remove(const std::string &name);
    bool has(const std::string &name) const;

    // ---- Host side: typed access; throws std::logic_error on misuse ----
    int dimension(const std::string &name) const;
    PropType type(const std::string &name) const;
    std::string getString(const std::string &name, int index = 0) const;
    int getInt(const std::string &name, int index = 0) const;
    double getDouble(const std::string &name, int index = 0) const;
    void *getPointer(const std::string &name, int index = 0) const;
    std::vector<std::string> strings(const std::string &name) const;
    std::vector<int> ints(const std::string &name) const;
    std::vector<double> doubles(const std::string &name) const;
    void setString(const std::string &name, int index, const std::string &v);
    void setInt(const std::string &name, int index, int v);
    void setDouble(const std::string &name, int index, double v);
    void setPointer(const std::string &name, int index, void *v);
    // Names of the properties a plug-in has written, in first-write order.
    std::vector<std::string> writtenByPlugin() const;

    // ---- Plug-in side: the property suite's semantics ----
    OfxStatus pluginSet(const char *name, int index, PropType t, const void *value);
    OfxStatus pluginSetN(const char *name, int count, PropType t, const void *values);
    OfxStatus pluginGet(const char *name, int index, PropType t, void *value);
    OfxStatus pluginGetN(const char *name, int count, PropType t, void *values);
    OfxStatus pluginReset(const char *name);
    OfxStatus pluginGetDimension(const char *name, int *count);

private:
    const Property &find(const std::string &name) const;
    Property &find(const std::string &name);
    void noteWrite(const std::string &name);

    std::string kind_;
    std::map<std::string, Property> props_;
    std::map<std::string, Property> defaults_;
    std::vector<std::string> written_;
};

// Refused plug-in calls, across all sets: "<call> <set kind>.<name>[index] -> status".
std::vector<std::string> rejectedPropertyCalls();
void clearRejectedPropertyCalls();

// The property suite table handed to plug-ins.
const OfxPropertySuiteV1 *propertySuite();

} // namespace Selvo::OFX::Harness
