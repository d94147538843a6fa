-- SPDX-License-Identifier: MIT

-- No portal: without a desktop bus the session manager would give up and
-- exit when it cannot reach it.
default_access.enabled = true
default_access.properties = {
  ["enable-flatpak-portal"] = false,
}
default_access.rules = {}
