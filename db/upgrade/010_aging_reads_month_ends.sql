-- The aging of a past date reads one kept month-end and the ledger rows
-- after it; the helpers that read the ledger forward or back from today
-- are no longer called.
DROP FUNCTION IF EXISTS billing.ar_bill_movement(date, date, boolean);
DROP FUNCTION IF EXISTS billing.ar_reads_forward(date, date);
