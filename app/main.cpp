// Vestrano: an airliner cockpit clock for desktop flight simulators. Takes no arguments.
#include "app/clock_app.h"

int main(int, char**) { vestrano::RunClockApp(); }
