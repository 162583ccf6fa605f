# Another user's uid exists only outside a user namespace: these run as real
# root (scripts/test does so in their own network namespace).
set(unit_root_tests
  MsgTransportTest.PeerRunningAsAnotherUidIsRefused
  SharedBlock.BlockOfAnotherUserIsRefused)
