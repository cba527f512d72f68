-- The default wheel filter's setting. When the pilot's wheel moves along both axes at once, the
-- smaller of the two smoothed deltas is scaled by (smaller / larger) raised to this power, so a turn
-- stays close to one axis. 0 leaves both deltas as they are.
defaultInputFilterDampeningPower = 1
