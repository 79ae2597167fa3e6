#pragma once

// Dynamic properties a status pane label carries between the bars that make it
// and the router that updates it.

namespace platform::pane {

// Set on every status pane label.
inline constexpr const char* kIsPane = "ormelStatusPane";
// The text a disabled (blank) pane shows again once it is enabled.
inline constexpr const char* kHiddenText = "ormelPaneHiddenText";
inline constexpr const char* kBlank = "ormelPaneBlank";

} // namespace platform::pane
