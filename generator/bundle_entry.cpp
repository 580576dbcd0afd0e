// The bundle is the generator library linked whole; its entry points live in plugin_frame.cpp.
