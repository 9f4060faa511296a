-- The aging as the previous build ran it, for the benchmark's same-run peer:
-- every ledger row of the bills that moved since the start, grouped, then
-- hash-joined to the bills, accounts and patients with a window sum.
-- Loaded into the bench database only (schema bench_old).
CREATE SCHEMA IF NOT EXISTS bench_old;
CREATE OR REPLACE FUNCTION bench_old.ar_ledger_for_aging(p_start date, p_end date)
    RETURNS TABLE (bill_id bigint, entry_date date, kind text, hospital_amount numeric,
                   professional_amount numeric, amount numeric)
    LANGUAGE sql STABLE
AS $$
    SELECT o.bill_id, o.last_entry_date, 'BILL'::text, 0::numeric, 0::numeric,  -- (the fee split is not read)
           o.balance
      FROM billing.ar_bill_balances o
     WHERE o.balance <> 0 AND o.last_entry_date < p_start
    UNION ALL
    SELECT l.bill_id, l.entry_date, l.kind, l.hospital_amount, l.professional_amount, l.amount
      FROM billing.ar_bill_balances o
      JOIN billing.ar_ledger l ON l.bill_id = o.bill_id
     WHERE o.last_entry_date >= p_start
$$;
CREATE OR REPLACE FUNCTION bench_old.aging_rows(
        p_start date, p_end date, p_kind char,
        p_class text, p_account text, p_from date, p_to date)
    RETURNS TABLE (account_id bigint, account_no text, account_name text, class_code text,
                   class_name text, credit_limit numeric, terms_days integer, interest_rate numeric,
                   bill_id bigint, bill_no text, patient_name text, bill_date date, due_date date,
                   days_past_due integer, beginning_balance numeric, billed numeric, paid numeric,
                   adjusted numeric, balance numeric, current_amount numeric, days_1_30 numeric,
                   days_31_60 numeric, days_61_90 numeric, days_91_120 numeric, over_120 numeric,
                   interest_income numeric)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, billing, patient_data
    SET work_mem = '64MB'
AS $f$
DECLARE
    -- Only the selections in use become conditions, and the statement is
    -- planned for these values: one plan for every case estimates badly.
    cond text := concat_ws(' ',
        CASE WHEN p_class IS NOT NULL THEN 'AND a.class_code = $4' END,
        CASE WHEN p_account IS NOT NULL THEN 'AND upper(a.account_no) = upper($5)' END,
        CASE WHEN p_from IS NOT NULL THEN 'AND b.bill_date BETWEEN $6 AND $7' END);
BEGIN
    RETURN QUERY EXECUTE format($q$
    WITH mov AS MATERIALIZED (
        SELECT l.bill_id,
               coalesce(sum(l.amount) FILTER (WHERE l.entry_date < $1), 0) AS beginning_balance,
               coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= $1 AND l.kind = 'BILL'), 0) AS billed,
               coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= $1 AND l.kind = 'PAYMENT'), 0) AS paid,
               coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= $1
                                                AND l.kind IN ('DISCOUNT', 'ADJUSTMENT')), 0) AS adjusted,
               sum(l.amount) AS balance
          -- only the bills that can be open at the end date (db/21_ar_bill_balances.sql)
          FROM bench_old.ar_ledger_for_aging($1, $2) l %s
         WHERE l.entry_date <= $2 %s
         GROUP BY l.bill_id
        -- a bill settled within the period stays, at a zero balance, so
        -- the period's movement rolls the opening balance forward
        HAVING sum(l.amount) <> 0 OR bool_or(l.entry_date >= $1)
    ), bal AS (
        SELECT b.bill_id, b.bill_no, b.bill_date, b.patient_id, a.account_id, a.account_no,
               a.name AS account_name, a.class_code, cl.name AS class_name, a.credit_limit,
               a.terms_days, a.interest_rate, b.bill_date + a.terms_days AS due_date,
               m.beginning_balance, m.billed, m.paid, m.adjusted, m.balance,
               ($2 - (b.bill_date + a.terms_days)) AS days_past_due,
               sum(m.balance) OVER (PARTITION BY a.account_id) AS account_balance
          FROM mov m
          JOIN billing.bills b ON b.bill_id = m.bill_id
          JOIN billing.accounts a ON a.account_id = b.account_id
          JOIN billing.account_classes cl ON cl.class_code = a.class_code
         WHERE cl.account_kind <> 'SUPPLIER'
    )
    SELECT b.account_id, b.account_no, b.account_name, b.class_code, b.class_name, b.credit_limit,
           b.terms_days, b.interest_rate, b.bill_id, b.bill_no,
           coalesce(p.last_name || ', ' || p.first_name, ''), b.bill_date, b.due_date, b.days_past_due,
           b.beginning_balance, b.billed, b.paid, b.adjusted, b.balance,
           CASE WHEN b.days_past_due <= 0 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 1 AND 30 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 31 AND 60 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 61 AND 90 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 91 AND 120 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due > 120 THEN b.balance ELSE 0 END,
           -- simple interest a year on what is overdue; credits earn nothing
           CASE WHEN b.days_past_due > 0 AND b.balance > 0
                THEN round(b.balance * b.interest_rate / 100 * b.days_past_due / 365, 2) ELSE 0 END
      FROM bal b
      LEFT JOIN patient_data.patients p ON p.patient_id = b.patient_id
     WHERE $3 = 'A'
        OR ($3 = 'P' AND b.account_balance >= 0)
        OR ($3 = 'N' AND b.account_balance < 0)$q$,
        CASE WHEN cond <> '' THEN 'JOIN billing.bills b ON b.bill_id = l.bill_id
                                  JOIN billing.accounts a ON a.account_id = b.account_id' ELSE '' END,
        cond)
    USING p_start, p_end, p_kind, p_class, p_account, p_from, p_to;
END
$f$;
