// The build stamp a unit shows in its start-up lines: the compiler's date and time texts in
// the forms "May 27 2021" and "09:38:43". The module shows the stamp of the build it stands
// for; a test or a job runner can set another one, which then holds for every unit.
#pragma once

namespace build {

// The date the units show: the one set, else "May 27 2021".
const char* stamp_date();
// The time a unit shows: the one set, else the unit's own time text.
const char* stamp_time(const char* unit_time);

// Sets the stamp every unit shows; null for either restores the default.
void set_stamp(const char* date, const char* time);

} // namespace build
