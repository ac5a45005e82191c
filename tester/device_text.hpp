#pragma once
// How the connected printer takes and gives back Cyrillic text. Its service
// object converts texts to the register's code page 866 itself while its
// `CodePage` setting is "1251" (or absent); with "866" it passes them as they
// come. The tester follows the same setting, so that a text reaches paper and
// the register's tables as typed, and a text read back shows as it was typed:
// converting where the service object already does would convert twice.
#include <QString>

namespace zirok::tester {

// Reads the setting from the device's registry key as the service object
// does when it opens the device: "866" turns its conversion off, "1251"
// turns it on, anything else leaves it as it was (the setting is kept for
// the whole process, on the service object's side too).
void followCodePageOf(const QString& device);

// Whether the service object converts texts itself.
bool serviceObjectConverts();

// A text as typed, in the form the service object expects.
QString toDeviceText(const QString& typed);
// A text the service object returned, as it was typed.
QString fromDeviceText(const QString& returned);

}  // namespace zirok::tester
