"""The programming interface for tests."""
