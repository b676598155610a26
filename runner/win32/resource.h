#pragma once
// Resource identifiers of the runner program.
#define IDI_APP_ICON 101
