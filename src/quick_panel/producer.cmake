# The result producer (quick_panel::results and its sections), the ghost
# completion and the quicklink rows (model code: std + QtCore).
tolvane_library(quick_panel_producer
    SOURCES results.cpp chance_ask.cpp app_rows.cpp ghost.cpp device_rows.cpp timer_rows.cpp
            calendar_rows.cpp people_rows.cpp download_rows.cpp
    DEPS quick_panel_types apps recent search finder natural dates calc bill kitchen sizes chance commands_web dev_url devices music reminders timers awake macos people
        Qt6::Core)

# The controller's ports that the producer's side fills.
tolvane_library(quick_panel_producer_ports SOURCES producer_ports.cpp DEPS quick_panel quick_panel_producer apps)
