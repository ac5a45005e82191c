#pragma once
// How this device is set up: read from its registry key at OpenService and
// changed by the settings methods and DirectIO. Belongs to the instance.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zirok::so {

struct DeviceOptions {
    std::string cashierName;  // code page 866, as sent to the register
    std::int32_t department = 1;
    std::int32_t storeFiscalNumber = 0;
    std::int32_t barcodeWidth = 2;
    std::int32_t barcodeHeight = 50;
    std::int32_t qrCodeSize = 5;
    std::vector<std::string> paymentTypeMap;  // "description=type", Windows-1251
    bool autoZ = false;
    // The device's CheckRegisterReceipt value: 0 lets a technician switch off the
    // comparison with the register's receipt before the closing steps.
    bool registerViewCheck = true;
    // SetVatValue's rates, written to the register by SetVatTable; -1 unset.
    std::array<std::int32_t, 6> pendingVatRates{-1, -1, -1, -1, -1, -1};
};

}  // namespace zirok::so
