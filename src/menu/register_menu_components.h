#pragma once
// Registers the menu scene's component types with the component registry.
namespace rr {
void register_menu_components();
}
