/*
 * Backs the property sets a plug-in reaches through a table of C suite functions. Each suite
 * function turns the opaque handle back into a live PropertySet through a registry of constructed
 * sets, then calls the matching plugin* method. That method checks the name, type, index and out
 * pointer and returns an OFX status instead of throwing. Host-side define, get and set calls work
 * on the same property map but throw std::logic_error on misuse. Refused plug-in calls go into one
 * process-wide list of text lines, and each set notes the names a plug-in wrote; all this shared
 * state is guarded by one recursive mutex.
 */
#include "PropertySet.h"

#include <cstring>
#include <set>
#include <stdexcept>

namespace Selvo::OFX::Harness {

// A function-local static, so the mutex exists on first use whatever the order of static
// initialisation. It is recursive, so a thread already holding it can call any of these methods
// without deadlocking.
std::recursive_mutex &harnessMutex()
{
    static std::recursive_mutex m;
    return m;
}

namespace {

// Holds the sets that are constructed and not yet destroyed. fromHandle consults it, so a handle
// of a destroyed set or any foreign pointer yields null instead of being cast and used.
std::set<const PropertySet *> &liveSets()
{
    static std::set<const PropertySet *> s;
    return s;
}

// One list shared by every set; it grows until clearRejectedPropertyCalls empties it.
std::vector<std::string> &rejected()
{
    static std::vector<std::string> r;
    return r;
}

// Appends one line and passes st through, so callers can write return reject(...). Example: an
// unknown name Foo at index 2 in a set of kind clip gives "set clip.Foo[2] -> " followed by the
// numeric status, and a null name shows as "(null)". Callers hold the mutex, because this function
// does not lock it.
OfxStatus reject(const std::string &kind, const char *call, const char *name, int index, OfxStatus st)
{
    rejected().push_back(std::string(call) + " " + kind + "." + (name ? name : "(null)") + "[" +
                         std::to_string(index) + "] -> " + std::to_string(st));
    return st;
}

} // namespace

// Used for the text of checkType's logic_error; "?" covers a value outside the four enumerators.
const char *propTypeName(PropType t)
{
    switch (t) {
    case PropType::Pointer:
        return "pointer";
    case PropType::String:
        return "string";
    case PropType::Double:
        return "double";
    case PropType::Int:
        return "int";
    }
    return "?";
}

// The dimension is the length of the one vector that matches type; the other three vectors are not
// consulted.
int Property::dimension() const
{
    switch (type) {
    case PropType::Pointer:
        return static_cast<int>(p.size());
    case PropType::String:
        return static_cast<int>(s.size());
    case PropType::Double:
        return static_cast<int>(d.size());
    case PropType::Int:
        return static_cast<int>(i.size());
    }
    return 0;
}

// Growing fills new slots with null, an empty string, 0.0 or 0; shrinking drops values from the
// end.
void Property::resize(int n)
{
    switch (type) {
    case PropType::Pointer:
        p.resize(n, nullptr);
        break;
    case PropType::String:
        s.resize(n);
        break;
    case PropType::Double:
        d.resize(n, 0.0);
        break;
    case PropType::Int:
        i.resize(n, 0);
        break;
    }
}

// Registering here is what lets handles made from this set pass fromHandle.
PropertySet::PropertySet(std::string kind) : kind_(std::move(kind))
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    liveSets().insert(this);
}

// Unregistered under the lock, so a plug-in that still holds the handle is refused from now on
// rather than reaching a dead object.
PropertySet::~PropertySet()
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    liveSets().erase(this);
}

// kind_ and written_ are not copied, so this set keeps its own record of plug-in writes.
void PropertySet::copyFrom(const PropertySet &other)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    props_ = other.props_;
    defaults_ = other.defaults_;
}

// The cast alone does not touch the object; only a pointer found in the registry is returned, any
// other gives null.
PropertySet *PropertySet::fromHandle(OfxPropertySetHandle h)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    auto *ps = reinterpret_cast<PropertySet *>(h);
    return liveSets().count(ps) ? ps : nullptr;
}

// Redefining a name replaces its earlier definition whatever its type. The values are also stored
// as the default that pluginReset restores. An empty vector gives dimension 0, and pluginGet then
// refuses every index.
void PropertySet::defineString(const std::string &name, std::vector<std::string> values, bool variable)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property p;
    p.type = PropType::String;
    p.variable = variable;
    p.s = std::move(values);
    props_[name] = p;
    defaults_[name] = p;
}

void PropertySet::defineInt(const std::string &name, std::vector<int> values, bool variable)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property p;
    p.type = PropType::Int;
    p.variable = variable;
    p.i = std::move(values);
    props_[name] = p;
    defaults_[name] = p;
}

void PropertySet::defineDouble(const std::string &name, std::vector<double> values, bool variable)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property p;
    p.type = PropType::Double;
    p.variable = variable;
    p.d = std::move(values);
    props_[name] = p;
    defaults_[name] = p;
}

void PropertySet::definePointer(const std::string &name, std::vector<void *> values, bool variable)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property p;
    p.type = PropType::Pointer;
    p.variable = variable;
    p.p = std::move(values);
    props_[name] = p;
    defaults_[name] = p;
}

// Drops both the value and its default; a name the plug-in already wrote stays in written_.
void PropertySet::remove(const std::string &name)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    props_.erase(name);
    defaults_.erase(name);
}

bool PropertySet::has(const std::string &name) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    return props_.count(name) != 0;
}

// Does not lock, because every caller already holds the mutex. An unknown name throws with the
// set's kind, for example "no property X in clip".
const Property &PropertySet::find(const std::string &name) const
{
    auto it = props_.find(name);
    if (it == props_.end())
        throw std::logic_error("no property " + name + " in " + kind_);
    return it->second;
}

Property &PropertySet::find(const std::string &name)
{
    auto it = props_.find(name);
    if (it == props_.end())
        throw std::logic_error("no property " + name + " in " + kind_);
    return it->second;
}

int PropertySet::dimension(const std::string &name) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    return find(name).dimension();
}

PropType PropertySet::type(const std::string &name) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    return find(name).type;
}

namespace {
// The index is checked against the vector's size, so index 0 of an empty property throws too.
template <class V> const auto &checkedAt(const V &v, int index, const std::string &name)
{
    if (index < 0 || index >= static_cast<int>(v.size()))
        throw std::logic_error("index " + std::to_string(index) + " out of range for " + name);
    return v[index];
}
// Checked before any access, so getInt on a Double property throws "N is a double property, not
// int".
void checkType(const Property &p, PropType t, const std::string &name)
{
    if (p.type != t)
        throw std::logic_error(name + " is a " + propTypeName(p.type) + " property, not " + propTypeName(t));
}
} // namespace

std::string PropertySet::getString(const std::string &name, int index) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    const Property &p = find(name);
    checkType(p, PropType::String, name);
    return checkedAt(p.s, index, name);
}

int PropertySet::getInt(const std::string &name, int index) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    const Property &p = find(name);
    checkType(p, PropType::Int, name);
    return checkedAt(p.i, index, name);
}

double PropertySet::getDouble(const std::string &name, int index) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    const Property &p = find(name);
    checkType(p, PropType::Double, name);
    return checkedAt(p.d, index, name);
}

void *PropertySet::getPointer(const std::string &name, int index) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    const Property &p = find(name);
    checkType(p, PropType::Pointer, name);
    return checkedAt(p.p, index, name);
}

// Returns a copy, which stays valid after later writes to the property.
std::vector<std::string> PropertySet::strings(const std::string &name) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    const Property &p = find(name);
    checkType(p, PropType::String, name);
    return p.s;
}

std::vector<int> PropertySet::ints(const std::string &name) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    const Property &p = find(name);
    checkType(p, PropType::Int, name);
    return p.i;
}

std::vector<double> PropertySet::doubles(const std::string &name) const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    const Property &p = find(name);
    checkType(p, PropType::Double, name);
    return p.d;
}

// Host writes grow any property, variable or not, and are not noted in written_. Example:
// setString at index 3 on a dimension-1 property resizes it to 4, leaving indices 1 and 2 empty. A
// negative index reaches at() as a huge unsigned value and throws std::out_of_range.
void PropertySet::setString(const std::string &name, int index, const std::string &v)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property &p = find(name);
    checkType(p, PropType::String, name);
    if (index >= p.dimension())
        p.resize(index + 1);
    p.s.at(index) = v;
}

void PropertySet::setInt(const std::string &name, int index, int v)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property &p = find(name);
    checkType(p, PropType::Int, name);
    if (index >= p.dimension())
        p.resize(index + 1);
    p.i.at(index) = v;
}

void PropertySet::setDouble(const std::string &name, int index, double v)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property &p = find(name);
    checkType(p, PropType::Double, name);
    if (index >= p.dimension())
        p.resize(index + 1);
    p.d.at(index) = v;
}

void PropertySet::setPointer(const std::string &name, int index, void *v)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    Property &p = find(name);
    checkType(p, PropType::Pointer, name);
    if (index >= p.dimension())
        p.resize(index + 1);
    p.p.at(index) = v;
}

// A copy taken under the lock.
std::vector<std::string> PropertySet::writtenByPlugin() const
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    return written_;
}

// The linear scan keeps each name once and in first-write order. It does not lock; pluginSet and
// pluginSetN call it while holding the mutex.
void PropertySet::noteWrite(const std::string &name)
{
    for (const auto &w : written_)
        if (w == name)
            return;
    written_.push_back(name);
}

namespace {

// value points at one slot of the type's C form: a void*, a const char*, a double or an int. A
// null string is stored as empty. The caller has already made index less than the dimension.
void storeOne(Property &p, int index, const void *value)
{
    switch (p.type) {
    case PropType::Pointer:
        p.p[index] = *static_cast<void *const *>(value);
        break;
    case PropType::String: {
        const char *s = *static_cast<const char *const *>(value);
        p.s[index] = s ? s : "";
        break;
    }
    case PropType::Double:
        p.d[index] = *static_cast<const double *>(value);
        break;
    case PropType::Int:
        p.i[index] = *static_cast<const int *>(value);
        break;
    }
}

// For strings the plug-in receives a pointer into the stored std::string, not a copy of the text.
void loadOne(Property &p, int index, void *value)
{
    switch (p.type) {
    case PropType::Pointer:
        *static_cast<void **>(value) = p.p[index];
        break;
    case PropType::String:
        // The text stays valid until the property is next written.
        *static_cast<char **>(value) = const_cast<char *>(p.s[index].c_str());
        break;
    case PropType::Double:
        *static_cast<double *>(value) = p.d[index];
        break;
    case PropType::Int:
        *static_cast<int *>(value) = p.i[index];
        break;
    }
}

// The stride through the plug-in's array in the N calls. Example: the third of three doubles is
// read at byte offset 2 * sizeof(double).
size_t slotSize(PropType t)
{
    switch (t) {
    case PropType::Pointer:
        return sizeof(void *);
    case PropType::String:
        return sizeof(char *);
    case PropType::Double:
        return sizeof(double);
    case PropType::Int:
        return sizeof(int);
    }
    return 0;
}

} // namespace

// Checks run in a fixed order, each with its own status: a null or unknown name, then a type
// mismatch, then the index. A fixed-dimension property takes only existing indices. A variable one
// grows to index + 1: setting index 4 on a variable Int of dimension 2 makes it 5 long, with
// indices 2 and 3 at 0.
OfxStatus PropertySet::pluginSet(const char *name, int index, PropType t, const void *value)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    if (!name)
        return reject(kind_, "set", name, index, kOfxStatErrUnknown);
    auto it = props_.find(name);
    if (it == props_.end())
        return reject(kind_, "set", name, index, kOfxStatErrUnknown);
    Property &p = it->second;
    if (p.type != t)
        return reject(kind_, "set", name, index, kOfxStatErrValue);
    if (index < 0 || (!p.variable && index >= p.dimension()))
        return reject(kind_, "set", name, index, kOfxStatErrBadIndex);
    if (index >= p.dimension())
        p.resize(index + 1);
    storeOne(p, index, value);
    noteWrite(name);
    return kOfxStatOK;
}

// A variable property is resized to exactly count, so count 2 on dimension 5 shrinks it to 2. A
// fixed one keeps its dimension and has only its first count slots overwritten. A count of 0 or
// less, or a null array, is refused as a bad index, and the log line shows count in the index
// place.
OfxStatus PropertySet::pluginSetN(const char *name, int count, PropType t, const void *values)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    if (!name)
        return reject(kind_, "setN", name, count, kOfxStatErrUnknown);
    auto it = props_.find(name);
    if (it == props_.end())
        return reject(kind_, "setN", name, count, kOfxStatErrUnknown);
    Property &p = it->second;
    if (p.type != t)
        return reject(kind_, "setN", name, count, kOfxStatErrValue);
    if (count <= 0 || !values || (!p.variable && count > p.dimension()))
        return reject(kind_, "setN", name, count, kOfxStatErrBadIndex);
    if (p.variable)
        p.resize(count);
    const auto *bytes = static_cast<const unsigned char *>(values);
    for (int k = 0; k < count; ++k)
        storeOne(p, k, bytes + k * slotSize(t));
    noteWrite(name);
    return kOfxStatOK;
}

// The out pointer is checked only after the index, so a bad index reports kOfxStatErrBadIndex even
// when value is null. Reading does not count as a write.
OfxStatus PropertySet::pluginGet(const char *name, int index, PropType t, void *value)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    if (!name)
        return reject(kind_, "get", name, index, kOfxStatErrUnknown);
    auto it = props_.find(name);
    if (it == props_.end())
        return reject(kind_, "get", name, index, kOfxStatErrUnknown);
    Property &p = it->second;
    if (p.type != t)
        return reject(kind_, "get", name, index, kOfxStatErrValue);
    if (index < 0 || index >= p.dimension())
        return reject(kind_, "get", name, index, kOfxStatErrBadIndex);
    if (!value)
        return reject(kind_, "get", name, index, kOfxStatErrBadHandle);
    loadOne(p, index, value);
    return kOfxStatOK;
}

// count may be less than the dimension; only the first count values are copied, each at its
// slotSize stride.
OfxStatus PropertySet::pluginGetN(const char *name, int count, PropType t, void *values)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    if (!name)
        return reject(kind_, "getN", name, count, kOfxStatErrUnknown);
    auto it = props_.find(name);
    if (it == props_.end())
        return reject(kind_, "getN", name, count, kOfxStatErrUnknown);
    Property &p = it->second;
    if (p.type != t)
        return reject(kind_, "getN", name, count, kOfxStatErrValue);
    if (count <= 0 || count > p.dimension())
        return reject(kind_, "getN", name, count, kOfxStatErrBadIndex);
    if (!values)
        return reject(kind_, "getN", name, count, kOfxStatErrBadHandle);
    auto *bytes = static_cast<unsigned char *>(values);
    for (int k = 0; k < count; ++k)
        loadOne(p, k, bytes + k * slotSize(t));
    return kOfxStatOK;
}

// Restores the defined values and dimension, including the variable flag. define, remove and
// copyFrom keep a default for every defined name. A reset is not noted as a plug-in write.
OfxStatus PropertySet::pluginReset(const char *name)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    if (!name || !props_.count(name))
        return reject(kind_, "reset", name, 0, kOfxStatErrUnknown);
    props_[name] = defaults_[name];
    return kOfxStatOK;
}

// The operator[] below only finds an entry here, because the count check above has already ruled
// out a missing name.
OfxStatus PropertySet::pluginGetDimension(const char *name, int *count)
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    if (!name || !props_.count(name))
        return reject(kind_, "getDimension", name, 0, kOfxStatErrUnknown);
    if (!count)
        return reject(kind_, "getDimension", name, 0, kOfxStatErrBadHandle);
    *count = props_[name].dimension();
    return kOfxStatOK;
}

// Returns a copy, so the caller can inspect it while plug-in calls keep appending.
std::vector<std::string> rejectedPropertyCalls()
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    return rejected();
}

void clearRejectedPropertyCalls()
{
    std::lock_guard<std::recursive_mutex> lock(harnessMutex());
    rejected().clear();
}

// ---- The suite ------------------------------------------------------------

namespace {

// fromHandle takes and releases the lock on its own. The lock here guards the shared rejected
// list, which reject itself does not lock. The kind field of such a log line reads "(bad handle)".
PropertySet *setOf(OfxPropertySetHandle h, const char *call, const char *name)
{
    PropertySet *ps = PropertySet::fromHandle(h);
    if (!ps) {
        std::lock_guard<std::recursive_mutex> lock(harnessMutex());
        reject("(bad handle)", call, name, 0, kOfxStatErrBadHandle);
    }
    return ps;
}

// value is taken by value and its address is passed on, which matches what storeOne reads for T.
// For String, V is const char*, so storeOne reads a const char* from &value.
template <PropType T, class V> OfxStatus setOne(OfxPropertySetHandle h, const char *name, int index, V value)
{
    PropertySet *ps = setOf(h, "set", name);
    return ps ? ps->pluginSet(name, index, T, &value) : kOfxStatErrBadHandle;
}

// The plug-in's typed array is passed on unchanged as const void*, and pluginSetN steps through it
// by slotSize(T).
template <PropType T> OfxStatus setMany(OfxPropertySetHandle h, const char *name, int count, const void *values)
{
    PropertySet *ps = setOf(h, "setN", name);
    return ps ? ps->pluginSetN(name, count, T, values) : kOfxStatErrBadHandle;
}

template <PropType T> OfxStatus getOne(OfxPropertySetHandle h, const char *name, int index, void *value)
{
    PropertySet *ps = setOf(h, "get", name);
    return ps ? ps->pluginGet(name, index, T, value) : kOfxStatErrBadHandle;
}

template <PropType T> OfxStatus getMany(OfxPropertySetHandle h, const char *name, int count, void *values)
{
    PropertySet *ps = setOf(h, "getN", name);
    return ps ? ps->pluginGetN(name, count, T, values) : kOfxStatErrBadHandle;
}

// Each of the eighteen suite entries only fixes the PropType for the shared templates, so every
// type goes through the same checks.
OfxStatus propSetPointer(OfxPropertySetHandle h, const char *n, int i, void *v)
{
    return setOne<PropType::Pointer>(h, n, i, v);
}
OfxStatus propSetString(OfxPropertySetHandle h, const char *n, int i, const char *v)
{
    return setOne<PropType::String>(h, n, i, v);
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char *n, int i, double v)
{
    return setOne<PropType::Double>(h, n, i, v);
}
OfxStatus propSetInt(OfxPropertySetHandle h, const char *n, int i, int v)
{
    return setOne<PropType::Int>(h, n, i, v);
}
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char *n, int c, void *const *v)
{
    return setMany<PropType::Pointer>(h, n, c, v);
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char *n, int c, const char *const *v)
{
    return setMany<PropType::String>(h, n, c, v);
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char *n, int c, const double *v)
{
    return setMany<PropType::Double>(h, n, c, v);
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char *n, int c, const int *v)
{
    return setMany<PropType::Int>(h, n, c, v);
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char *n, int i, void **v)
{
    return getOne<PropType::Pointer>(h, n, i, v);
}
OfxStatus propGetString(OfxPropertySetHandle h, const char *n, int i, char **v)
{
    return getOne<PropType::String>(h, n, i, v);
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char *n, int i, double *v)
{
    return getOne<PropType::Double>(h, n, i, v);
}
OfxStatus propGetInt(OfxPropertySetHandle h, const char *n, int i, int *v)
{
    return getOne<PropType::Int>(h, n, i, v);
}
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char *n, int c, void **v)
{
    return getMany<PropType::Pointer>(h, n, c, v);
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char *n, int c, char **v)
{
    return getMany<PropType::String>(h, n, c, v);
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char *n, int c, double *v)
{
    return getMany<PropType::Double>(h, n, c, v);
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char *n, int c, int *v)
{
    return getMany<PropType::Int>(h, n, c, v);
}
OfxStatus propReset(OfxPropertySetHandle h, const char *n)
{
    PropertySet *ps = setOf(h, "reset", n);
    return ps ? ps->pluginReset(n) : kOfxStatErrBadHandle;
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char *n, int *count)
{
    PropertySet *ps = setOf(h, "getDimension", n);
    return ps ? ps->pluginGetDimension(n, count) : kOfxStatErrBadHandle;
}

// Positional aggregate initialisation: the order must match the member order of
// OfxPropertySuiteV1. A swapped pair of the same signature would still compile and would bind the
// wrong function.
const OfxPropertySuiteV1 kPropertySuite = {
    propSetPointer,  propSetString,  propSetDouble,  propSetInt,     propSetPointerN, propSetStringN,
    propSetDoubleN,  propSetIntN,    propGetPointer, propGetString,  propGetDouble,   propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN,    propReset,       propGetDimension,
};

} // namespace

// The table has static storage duration, so the same pointer stays valid for the whole program and
// can be handed out any number of times.
const OfxPropertySuiteV1 *propertySuite()
{
    return &kPropertySuite;
}

} // namespace Selvo::OFX::Harness
