# The external control tests run the program and play its client with quorvel-msg.
add_dependencies(test_${name} quorvel quorvel-msg)
# Another user's uid exists only outside a user namespace: these run as real
# root (scripts/test does so in their own network namespace).
list(APPEND unit_root_tests APIEndToEnd.BlockOfAnotherUserIsRefused)
