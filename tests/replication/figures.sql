-- Key reports run as a module user; prints one line of figures per report,
-- which the test compares between the live and the reporting server.
\set ON_ERROR_STOP 1
\pset tuples_only on
\pset format unaligned
SELECT to_char(current_date, 'MM/DD/YYYY') AS today, '01/01/' || extract(year FROM current_date) AS jan1,
       to_char(date_trunc('month', current_date), 'MM/DD/YYYY') AS month1 \gset
SELECT reports.sp_billing_repagingrecompute(:'jan1', :'today', 'A');
SELECT 'aging', count(*), sum(balance), sum(beginning_balance), sum(billed), sum(paid), sum(adjusted),
       md5(string_agg(concat_ws('|', account_no, bill_no, balance), ',' ORDER BY bill_no, account_no))
  FROM reports.vw_aging;
SELECT reports.sp_rep_monthlyrecompute(:'month1', :'today', 'LB', 'Y');
SELECT 'monthly', count(*), md5(string_agg(j::text, ',' ORDER BY j::text)) FROM
    (SELECT to_jsonb(t) - 'computed_at' - 'computed_by' AS j FROM reports.tbrepmonthly t) x;
SELECT 'yearend', count(*), md5(string_agg(j::text, ',' ORDER BY j::text)) FROM
    (SELECT to_jsonb(t) - 'computed_at' - 'computed_by' AS j FROM reports.tbrepyearend t) x;
SELECT reports.sp_reprecomputeextensioninpatient(:'today');
SELECT 'inpatients', * FROM reports.sp_rep_getcomputedinpatients(:'today');
SELECT reports.sp_reprecomputeextensionoutpatient(:'today');
SELECT 'outpatients', * FROM reports.sp_rep_getcomputedoutpatients(:'today');
