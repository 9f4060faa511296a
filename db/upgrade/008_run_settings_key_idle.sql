-- A transaction that holds a run key and sits idle has its session ended
-- after this limit, so a member who left his own transaction open cannot
-- hold a report's key for ever.
ALTER TABLE IF EXISTS reports.run_settings ADD COLUMN IF NOT EXISTS key_idle interval NOT NULL DEFAULT '1 minute'
    CHECK (key_idle BETWEEN '1 second' AND '1 hour');
