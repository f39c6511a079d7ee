# The result producer (quick_panel::results and its sections), the ghost
# completion and the quicklink rows (model code: std + QtCore).
tolvane_library(quick_panel_producer
    SOURCES results.cpp chance_ask.cpp app_rows.cpp ghost.cpp device_rows.cpp timer_rows.cpp command_rows.cpp this_mac_rows.cpp tool_rows.cpp emoji_rows.cpp history_modes.cpp
        word_cards.cpp word_asks.cpp selection_rows.cpp weather_rows.cpp fetch_rows.cpp online_rows.cpp sun_rows.cpp place_lookup.cpp
        calendar_rows.cpp people_rows.cpp download_rows.cpp hint_rows.cpp network_rows.cpp
        busy_rows.cpp note_rows.cpp
    DEPS quick_panel_types apps recent search finder natural dates calc bill kitchen sizes chance commands_web commands this_mac style dev_url dev devices music reminders timers awake passwords listening emoji_table quick_panel
        world_time translate dictionary macos words quick_panel_look currency weather holidays prices tracking flights online sun web_get
        snippets people clips unfinished maps settings net uninstall_rules
        Qt6::Core)

# The controller's ports that the producer's side fills.
tolvane_library(quick_panel_producer_ports SOURCES producer_ports.cpp DEPS quick_panel quick_panel_producer apps clips)
# The busy answer samples /proc; the own place comes from GeoClue2 where it runs.
target_link_libraries(quick_panel_producer PUBLIC busy location)
# The Screenshots mode lists the capture folder.
target_link_libraries(quick_panel_producer PUBLIC shots)

# The background jobs behind calendar events, reminders, Wi-Fi passwords and
# the speed test.
tolvane_library(quick_panel_jobs SOURCES jobs.cpp DEPS quick_panel_producer commands net web_get style Qt6::Core)
