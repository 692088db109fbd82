#pragma once

#include <map>
#include <optional>
#include <string>

// What every effect built from a resource package offers: its template's
// length and folder, replacing the template, and the host's own string
// attributes kept with the resource (saved with the project, never read by
// the engine). Each answers a neutral value once the effect is gone.
class QZResourceDelegate {
public:
    virtual ~QZResourceDelegate() = default;

    // Seconds of the template; 0 without a valid resource.
    virtual double resourceDuration() const = 0;
    // A template folder of the effect's kind; false for a missing folder, one
    // of another kind, or one the engine refuses (the effect keeps its own).
    virtual bool setResource(const std::string& path) = 0;
    // The folder in use; nullopt without a resource.
    virtual std::optional<std::string> resourcePath() const = 0;
    virtual void addResourceCustomAttribute(const std::string& key, const std::string& value) = 0;
    virtual void removeResourceCustomAttribute(const std::string& key) = 0;
    // nullopt for a key that is not stored, or not as a string.
    virtual std::optional<std::string> getResourceCustomAttributeForKey(const std::string& key) const = 0;
    // Replaces every attribute by these; nullopt or an empty map only clears.
    virtual void
    setResourceCustomAttributes(const std::optional<std::map<std::string, std::string>>& attributes) = 0;
    // Empty without a resource.
    virtual std::map<std::string, std::string> resourceCustomAttributes() const = 0;
};
