-- A run for one account reads only that account's bills: the helpers that
-- gather each bill's movement take the accounts as an argument, which the
-- base files' CREATE OR REPLACE cannot add.  The older forms go; the base
-- files make the current ones.
DROP FUNCTION IF EXISTS billing.ar_bill_movement(date, date, date);
DROP FUNCTION IF EXISTS billing.ar_bill_rows_since(date, date, date);
