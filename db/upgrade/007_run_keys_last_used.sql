-- A run key nobody used for a day is removed by a later run, so the table
-- holds about a day's keys: each key carries when it was last used.
ALTER TABLE IF EXISTS reports.run_keys ADD COLUMN IF NOT EXISTS last_used timestamptz NOT NULL DEFAULT now();
