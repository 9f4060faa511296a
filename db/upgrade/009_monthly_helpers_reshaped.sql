-- The monthly run's helpers read only the columns the summaries use, and
-- the year by month stops at the run's as-of date: their arguments and
-- results changed, which the base files' CREATE OR REPLACE cannot do.  The
-- older forms go; the base files make the current ones.
DROP FUNCTION IF EXISTS reports.department_year(text, char, integer);
DROP FUNCTION IF EXISTS reports.department_year(text, char, integer, date);
DROP FUNCTION IF EXISTS reports.department_charges(text, char, date, date);
