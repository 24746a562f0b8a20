"""pytest plugin of Orvanta: provides the `mobile` fixture to test functions."""
