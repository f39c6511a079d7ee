# The panel view's model side (QtCore): fonts, text shortening, key caps,
# tiles, animations, placement, the frame's texts and height, card measures,
# row layout and what each row shows.
tolvane_library(quick_panel_look
    SOURCES fonts.cpp text.cpp caps.cpp motion.cpp place.cpp frame.cpp card.cpp layout.cpp rows.cpp
    DEPS quick_panel_types settings style hotkeys listing Qt6::Core)
