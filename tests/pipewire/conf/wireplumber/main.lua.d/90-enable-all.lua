-- SPDX-License-Identifier: MIT

-- The tests' session manager: metadata, access, defaults and linking, but
-- no ALSA, V4L2 or libcamera monitors; the server's nodes are its own.
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
