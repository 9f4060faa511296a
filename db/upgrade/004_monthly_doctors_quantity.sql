-- The doctors' totals of a monthly run show the same quantity as the
-- revenue codes': the doctors' rows carry it.  Rows kept before show zero
-- until their report is run again.
ALTER TABLE IF EXISTS reports.tbrepmonthlydoctors
    ADD COLUMN IF NOT EXISTS quantity numeric(14,2) NOT NULL DEFAULT 0;
