-- The derived data kept on this side equals a recomputation from the rows
-- this side holds.
DO $$
DECLARE
    n bigint;
BEGIN
    WITH kept AS (
        SELECT bill_id, balance, last_entry_date, account_id, patient_id, bill_no, bill_date, patient_name
          FROM billing.ar_bill_balances),
    recomputed AS (
        SELECT n.bill_id, n.balance, n.last_entry_date, b.account_id, b.patient_id, b.bill_no, b.bill_date,
               billing.ar_patient_name(p.last_name, p.first_name)
          FROM (SELECT l.bill_id, sum(l.amount) AS balance, max(l.entry_date) AS last_entry_date
                  FROM billing.ar_ledger l GROUP BY l.bill_id) n
          JOIN billing.bills b ON b.bill_id = n.bill_id
          LEFT JOIN patient_data.patients p ON p.patient_id = b.patient_id)
    SELECT count(*) INTO n FROM ((TABLE kept EXCEPT TABLE recomputed) UNION ALL (TABLE recomputed EXCEPT TABLE kept)) d;
    IF n <> 0 THEN
        RAISE EXCEPTION '% bill balances differ from the ledger on %', n, current_database();
    END IF;
    SELECT count(*) INTO n FROM billing.ar_bill_balances;
    IF n = 0 THEN
        RAISE EXCEPTION 'no bill balances on %', current_database();
    END IF;
END
$$;
