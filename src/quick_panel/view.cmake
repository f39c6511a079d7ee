# The panel view's model side (QtCore): fonts, text shortening, key caps,
# tiles, animations, placement, the frame's texts and height, card measures,
# row layout and what each row shows.
tolvane_library(quick_panel_look
    SOURCES fonts.cpp text.cpp caps.cpp motion.cpp place.cpp frame.cpp card.cpp layout.cpp rows.cpp
    DEPS quick_panel_types commands settings style hotkeys listing Qt6::Core)

# The panel's widgets, its window and the application's ports.
tolvane_library(quick_panel_ui UI
    SOURCES panel_ui.cpp open_ui.cpp ports_ui.cpp fonts_ui.cpp
    DEPS quick_panel quick_panel_look apps item_views tab_view browser search style_ui tolvane_native tolvane_native_ui
         device_run timers_run quick_panel_jobs commands_platform quick_actions clips snippets_ui uninstall_ui shots shots_ui
         finder archives macos icons
         Qt6::Widgets)
# The application's installation of the panel, with the result producer.
tolvane_library(quick_panel_app UI SOURCES install_ui.cpp DEPS quick_panel_ui quick_panel_producer_ports)
