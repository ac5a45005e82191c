#pragma once
// What a registry backend does itself: the raw calls on keys and values the
// system it runs on offers. Everything built over them (typed reads and their
// failures, names and paths, the registry-editor text) is shared, so the
// backends differ only where the systems do. Internal to the platform library.
//
// Paths are normalised and already located in the view: a backend that keeps
// the views itself (the POSIX store) places them in `locate`; one whose
// system keeps them (Windows) takes the view with every call.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reg_file.hpp"
#include "platform/registry.hpp"

namespace zirok::platform {

class RegistryStoreState {
  public:
    virtual ~RegistryStoreState() = default;

    // The folder of the hive files, or what the system registry is shown as.
    virtual const std::string& location() const = 0;

    // Where `view` keeps the key at `path`.
    virtual std::u16string locate(RegistryHive hive, std::u16string path, RegistryView view);

    virtual bool keyExists(RegistryHive hive, const std::u16string& path, RegistryView view) = 0;
    // Whether the existing key opens for `access`.
    virtual bool canOpen(RegistryHive hive, const std::u16string& path, RegistryAccess access,
                         RegistryView view) = 0;
    // Creates the key and every missing level above it; false when it cannot.
    virtual bool createKey(RegistryHive hive, const std::u16string& path, RegistryView view) = 0;
    // Removes a key below the root with its subtree; true when it existed and
    // is gone.
    virtual bool deleteKey(RegistryHive hive, const std::u16string& path, RegistryView view) = 0;

    virtual std::optional<RegistryData> readValue(RegistryHive hive, const std::u16string& path,
                                                  std::u16string_view name, RegistryView view) = 0;
    // False when the key is gone or the value cannot be stored.
    virtual bool writeValue(RegistryHive hive, const std::u16string& path, std::u16string_view name,
                            const RegistryData& data, RegistryView view) = 0;
    // True when the value existed and is gone.
    virtual bool deleteValue(RegistryHive hive, const std::u16string& path,
                             std::u16string_view name, RegistryView view) = 0;
    // Value names in the store's own order; subkey names in any order.
    virtual std::vector<std::u16string> valueNames(RegistryHive hive, const std::u16string& path,
                                                   RegistryView view) = 0;
    virtual std::vector<std::u16string> subkeyNames(RegistryHive hive, const std::u16string& path,
                                                    RegistryView view) = 0;

    // The hive as it is now, at least the key at `path` with its subtree. By
    // default copied key by key through the calls above.
    virtual std::shared_ptr<const regfile::Hive> snapshot(RegistryHive hive,
                                                          const std::u16string& path,
                                                          RegistryView view);

    // Applies an import's operations as one change per hive and returns true,
    // or returns false without doing anything where the store cannot, so the
    // caller applies them one by one. Raises RegistryError when the store
    // cannot be written.
    virtual bool applyAtOnce(const std::vector<regfile::Operation>& operations);

    // Why the hive's stored form does not read whole; empty where the system
    // keeps the registry itself.
    virtual std::string damage(RegistryHive hive);
};

// The backend of the system the build is for, at `location`.
std::shared_ptr<RegistryStoreState> makeRegistryBackend(std::string location);

}  // namespace zirok::platform
