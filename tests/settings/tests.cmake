# The main settings file holds the maps server's section, whose handler
# lives in the publishing unit: the fresh-install file is checked with it.
target_link_libraries(test_settings PRIVATE q_publish)
