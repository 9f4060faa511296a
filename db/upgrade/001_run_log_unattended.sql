-- Runs of the scheduled command, which no one watched, are told apart in
-- the run log.
ALTER TABLE IF EXISTS reports.run_log ADD COLUMN IF NOT EXISTS unattended boolean NOT NULL DEFAULT false;
