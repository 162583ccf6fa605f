# The entry tests run the program, and the agent that sends it inventories.
add_dependencies(test_${name} quorvel quorvel-collect)
