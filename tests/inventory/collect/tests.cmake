# The agent's tests run the agent itself.
add_dependencies(test_${name} quorvel-collect)
