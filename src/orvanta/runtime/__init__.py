"""Interfaces to the Android device and the flow runtime."""
