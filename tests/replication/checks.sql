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

-- Every kept month-end is the ledger up to it, bill by bill, with the
-- bill's own fields.
DO $$
DECLARE
    n bigint;
BEGIN
    SELECT count(*) INTO n FROM (
        (SELECT e.month_end, l.bill_id, sum(l.amount)
           FROM billing.ar_month_ends e JOIN billing.ar_ledger l ON l.entry_date <= e.month_end
          GROUP BY e.month_end, l.bill_id HAVING sum(l.amount) <> 0
         EXCEPT ALL
         SELECT m.month_end, m.bill_id, m.balance FROM billing.ar_month_balances m WHERE m.balance <> 0)
        UNION ALL
        (SELECT m.month_end, m.bill_id, m.balance FROM billing.ar_month_balances m WHERE m.balance <> 0
         EXCEPT ALL
         SELECT e.month_end, l.bill_id, sum(l.amount)
           FROM billing.ar_month_ends e JOIN billing.ar_ledger l ON l.entry_date <= e.month_end
          GROUP BY e.month_end, l.bill_id HAVING sum(l.amount) <> 0)) d;
    IF n <> 0 THEN
        RAISE EXCEPTION '% month-end balances differ from the ledger on %', n, current_database();
    END IF;
    SELECT count(*) INTO n FROM billing.ar_month_ends;
    IF n = 0 THEN
        RAISE EXCEPTION 'no month-end kept on %', current_database();
    END IF;
    SELECT count(*) INTO n
      FROM billing.ar_month_balances m JOIN billing.ar_bill_balances o USING (bill_id)
     WHERE (m.account_id, m.bill_no, m.bill_date, m.patient_name)
           IS DISTINCT FROM (o.account_id, o.bill_no, o.bill_date, o.patient_name);
    IF n <> 0 THEN
        RAISE EXCEPTION '% month-end rows carry another bill''s fields on %', n, current_database();
    END IF;
END
$$;
