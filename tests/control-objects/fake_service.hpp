#pragma once
// A service object that exists only in the test: it answers the members of
// a service-object interface table, keeps its properties in maps, records
// every call by name and raises callbacks into its control object on demand.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interfaces/interface_table.hpp"
#include "interfaces/table_dispatch.hpp"
#include "platform/automation.hpp"

namespace zirok::testing {

class FakeService final : public platform::Dispatch {
  public:
    explicit FakeService(const interfaces::InterfaceDesc& itf);

    std::optional<platform::DispId> getIdsOfNames(std::u16string_view name) const override;
    platform::Variant invoke(platform::DispId id, unsigned kind,
                             std::vector<platform::Variant>& args) override;

    // Calls the control object's callback `id` (SOError is 3, ...) with `args`.
    void raise(platform::DispId id, std::vector<platform::Variant>& args);
    void raise(platform::DispId id, std::vector<platform::Variant>&& args) { raise(id, args); }

    std::set<std::string> missing;   // members it does not answer
    std::set<std::string> throwing;  // members that fail as calls
    std::int32_t openResult = 0;
    std::optional<std::int32_t> getOpenResult;  // answers GetOpenResult when set
    bool openThrows = false;
    std::function<void()> duringOpen;
    std::map<std::int32_t, std::int32_t> numbers;
    std::map<std::int32_t, std::u16string> strings;
    std::vector<std::string> calls;               // "Name arg,arg" per call
    std::shared_ptr<platform::Dispatch> control;  // what OpenService was handed

  private:
    platform::Variant handle(const interfaces::MethodDesc& m, std::vector<platform::Variant>& args);
    interfaces::TableDispatch table_;
};

}  // namespace zirok::testing
