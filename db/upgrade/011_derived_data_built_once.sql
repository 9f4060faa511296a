-- Releases before upgrade steps made the per-bill and month-end balances
-- afresh on every set-up, in the shape of their release, under locks on
-- the ledger, the bills and the patients.  They are now made once: these
-- go, the base files make them in their current shape, and the set-up
-- builds them from the ledger (billing.rebuild_derived_data) in this
-- transaction; from then on the triggers keep them.
DROP TABLE IF EXISTS billing.ar_month_balances;
DROP TABLE IF EXISTS billing.ar_month_ends;
DROP TABLE IF EXISTS billing.ar_month_state;
DROP TABLE IF EXISTS billing.ar_bill_balances;
