# The launcher panel's look without widgets: fonts, text shortening, key caps,
# tiles, animations and placement.
tolvane_library(quick_panel_look SOURCES fonts.cpp text.cpp caps.cpp motion.cpp place.cpp frame.cpp
    DEPS settings style hotkeys Qt6::Core)
